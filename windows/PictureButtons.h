#pragma once
// The Preferences window's add and delete buttons: small drawn controls
// that show their pressed picture while the mouse is held down in them and
// raise Action when the mouse is released inside. Their resting look is the
// backdrop the window gives them; what the mouse handlers draw is lost at
// the next repaint.

#include "windows/BundlePictures.h"
#include "windows/Canvas.h"

#include <functional>

// The shared body of both buttons; Normal and Pressed are the accessors of
// the pictures the mouse handlers draw.
template <Picture* (*Normal)(), Picture* (*Pressed)()> class PictureButton : public Canvas {
  public:
    explicit PictureButton(QWidget* parent = nullptr) : Canvas(parent) {
        setFocusPolicy(Qt::NoFocus);
    }

    // The mouse went down in the button and was inside at the last report.
    bool currentlyDown = false;
    // Drawn by Paint by the state; nothing in the program assigns them.
    Picture* upPicture = nullptr;
    Picture* downPicture = nullptr;

    // Raised when a press ends inside the button.
    std::function<void()> Action;
    // Raised at the end of the button's own Open handling.
    std::function<void()> OpenEvent;

    void Event_Open() {
        currentlyDown = false;
        if (OpenEvent)
            OpenEvent();
    }

    // Public so that a test can play the framework's mouse reports.
    bool Event_MouseDown(int, int) override {
        currentlyDown = true;
        DrawNow(Pressed(), 0, 0);
        return true;
    }

    void Event_MouseDrag(int x, int y) override {
        const bool inside = x > 0 && x < width() && y > 0 && y < height();
        currentlyDown = inside;
        DrawNow(inside ? Pressed() : Normal(), 0, 0);
    }

    void Event_MouseUp(int, int) override {
        if (!currentlyDown)
            return;
        if (Action)
            Action();
        DrawNow(Normal(), 0, 0);
        currentlyDown = false;
    }

    void Paint(Graphics& g) { g.DrawPicture(currentlyDown ? downPicture : upPicture, 0, 0); }

  protected:
    void Event_Paint(Graphics& g) override { Paint(g); }
};

class PictureButtonAdd : public PictureButton<&Add, &AddPush> {
  public:
    using PictureButton::PictureButton;
};

class PictureButtonDelete : public PictureButton<&Delete, &DeletePush> {
  public:
    using PictureButton::PictureButton;
};
