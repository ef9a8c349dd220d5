#pragma once
// The About window.

#include <QWidget>

class AboutWindow : public QWidget {
    Q_OBJECT
  public:
    // The single instance: made (and opened) when none exists.
    static AboutWindow* instance();
    static AboutWindow* existing();
    void Show();

  protected:
    AboutWindow();
    ~AboutWindow() override;
};
