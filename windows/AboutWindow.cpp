#include "windows/AboutWindow.h"

#include "platform/Functions.h"
#include "settings/forPrefs.h"
#include "windows/BundlePictures.h"
#include "windows/Controls.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {

AboutWindow* g_instance = nullptr;

// The application's short version (the package's version, which the
// process start sets from the build).
std::string shortVersion() {
    return QCoreApplication::applicationVersion().toStdString();
}

QLabel* makeLabel(QWidget* parent, const char* text, int points, bool bold) {
    auto* l = new QLabel(parent);
    // The name comes from the executable's file name: shown as it is
    // written, never read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(QString::fromUtf8(text));
    l->setFont(FrameworkFont("Lucida Grande", points, bold));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, Qt::black);
    l->setPalette(pal);
    return l;
}

} // namespace

const char* AboutWindow::CreditsText() {
    return "When an app comes\n"
           "to the front, all\n"
           "its windows follow.";
}

const char* AboutWindow::ThanksText() {
    return "thanks!\n"
           "Qt\n"
           "pugixml\n"
           "XCB\n"
           "X.Org\n"
           "Openbox\n"
           "Noto CJK fonts\n"
           "GoogleTest\n"
           "CMake\n"
           "Debian";
}

AboutWindow::AboutWindow() {
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
}

AboutWindow::~AboutWindow() {
    if (g_instance == this)
        g_instance = nullptr;
}

void AboutWindow::Layout() {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(260, 264);
    // No text in the title bar. Qt puts the application's name into an empty
    // title, so the title is one blank.
    setWindowTitle(QStringLiteral(" "));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void AboutWindow::CreateControls() {
    canvas1_ = new Canvas(this);
    canvas1_->setGeometry(20, 12, 64, 64);
    canvas1_->setFocusPolicy(Qt::NoFocus);

    staticText1_ = makeLabel(this, "Vanu", 14, true);
    staticText1_->setGeometry(96, 14, 130, 16);
    staticText2_ = makeLabel(this, "Version 1.5.0", 11, false);
    staticText2_->setGeometry(96, 37, 130, 16);
    staticText3_ = makeLabel(this, CreditsText(), 11, false);
    staticText3_->setGeometry(96, 62, 135, 43);
    staticText5_ = makeLabel(this, ThanksText(), 11, false);
    staticText5_->setGeometry(96, 116, 135, 133);

    // The controls' Open handlers, once for this window, before it is seen.
    Canvas1_Open();
    StaticText1_Open();
    StaticText2_Open();
}

AboutWindow* AboutWindow::instance() {
    if (!g_instance) {
        g_instance = new AboutWindow();
        // Visible as soon as it has been made.
        g_instance->show();
    }
    return g_instance;
}

AboutWindow* AboutWindow::existing() {
    return g_instance;
}

void AboutWindow::Show() {
    ShowWindow(this);
}

void AboutWindow::Canvas1_Open() {
    Picture* icon = icon64();
    // Without the icon the area stays empty.
    if (!icon)
        return;
    if (Picture* mask = icon->Mask(true))
        mask->DrawingContext().DrawPicture(icon64Mask(), 0, 0);
    canvas1_->SetBackdrop(icon);
}

void AboutWindow::StaticText1_Open() {
    staticText1_->setText(QString::fromStdString(ApplicationNameMBS()));
}

void AboutWindow::StaticText2_Open() {
    staticText2_->setText(QString::fromStdString("Version " + shortVersion()));
}

void AboutWindow::closeEvent(QCloseEvent* e) {
    Event_Close();
    if (g_instance == this)
        g_instance = nullptr;
    e->accept();
}

void AboutWindow::Event_Close() {
    forPrefs::gMyFrontMost = false;
    HideMeMBS();
}
