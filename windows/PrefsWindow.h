#pragma once
// The Preferences window.

#include <QWidget>

class PrefsWindow : public QWidget {
    Q_OBJECT
  public:
    // The single instance: made (and opened) when none exists.
    static PrefsWindow* instance();
    // Whether a window exists now (without making one).
    static PrefsWindow* existing();

    // Fills the controls from the settings properties.
    void EnySetting();
    void Show();

  protected:
    PrefsWindow();
    ~PrefsWindow() override;
};
