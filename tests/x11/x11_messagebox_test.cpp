// Modal messages on the real desktop.

#include "XvfbFixture.h"

#include "platform/x11/X11Desktop.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

class X11MessageBox : public XvfbFixture {};

// A message quoting another program's name (a window class can say anything)
// shows that text as it is, never as markup.
TEST_F(X11MessageBox, ShowsTheTextAsPlainText) {
    std::string error;
    auto desk = platform::x11::X11Desktop::open("Vanu", display().c_str(), &error);
    ASSERT_TRUE(desk) << error;
    const std::string text = "\"<b>x</b><img src=a.png>\" は既に登録されています";
    QString shown;
    Qt::TextFormat format = Qt::RichText;
    QTimer::singleShot(50, [&] {
        for (auto* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                shown = box->text();
                format = box->textFormat();
                box->accept();
            }
    });
    desk->messageBox(text);
    EXPECT_EQ(shown.toStdString(), text);
    EXPECT_EQ(format, Qt::PlainText);
}
