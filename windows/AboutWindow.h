#pragma once
// The About window: the program's icon, the application's name, its short
// version, a credits text and a thanks list. At most one exists at a time;
// closing it clears the own-window flag and hides the program.

#include "windows/Canvas.h"

#include <QWidget>

class QLabel;

class AboutWindow : public QWidget {
    Q_OBJECT
  public:
    // The single instance: made (and opened) when none exists.
    static AboutWindow* instance();
    static AboutWindow* existing();
    void Show();

    static const char* CreditsText();
    static const char* ThanksText();

    Canvas* Canvas1() const { return canvas1_; }
    QLabel* StaticText1() const { return staticText1_; }
    QLabel* StaticText2() const { return staticText2_; }
    QLabel* StaticText3() const { return staticText3_; }
    QLabel* StaticText5() const { return staticText5_; }

    void Canvas1_Open();
    void StaticText1_Open();
    void StaticText2_Open();
    void Event_Close();

  protected:
    AboutWindow();
    ~AboutWindow() override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void Layout();
    void CreateControls();

    Canvas* canvas1_ = nullptr;
    QLabel* staticText1_ = nullptr;
    QLabel* staticText2_ = nullptr;
    QLabel* staticText3_ = nullptr;
    QLabel* staticText5_ = nullptr;
};
