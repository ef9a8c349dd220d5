/*
 * Builds and rebuilds the status-bar item and its menu from the active/paused flag in forPrefs,
 * and runs the menu's commands by their tags. CreateMenubar makes the item, then sets the icon and
 * a menu for the current state. Each toggle sets the other icon, builds a whole new menu and flips
 * the flag. The item e, the last menu m and the item list are shared module state that Reset
 * returns to their start values.
 */
#include "core/MyMenubar.h"

#include "core/App.h"
#include "core/Globals.h"
#include "settings/forPrefs.h"
#include "windows/AboutWindow.h"
#include "windows/BundlePictures.h"
#include "windows/PrefsWindow.h"

namespace MyMenubar {

std::shared_ptr<MyCocoaStatusItemMBS> e;
std::shared_ptr<MyCocoaMenuMBS> m;
// Starts with one null entry; built items are appended after it and are never removed.
std::vector<std::shared_ptr<MyCocoaMenuItemMBS>> items{nullptr};

void Reset() {
    m.reset();
    // Restores the single null first entry, not an empty list.
    items = {nullptr};
    e.reset();
}

namespace {

void setIcon(const QImage* picture, const QImage* mask) {
    if (!e)
        return;
    // One image serves as both the normal and the alternate image, so highlighting does not change
    // the icon.
    auto image = std::make_shared<NSImageMBS>(picture, mask);
    e->SetImage(image);
    e->SetAlternateImage(image);
    e->SetLength(28);
    e->SendActionOn(6);
}

void addMenu(const char* firstTitle) {
    struct Entry {
        const char* title; // null: a separator
        int tag;
    };
    const Entry entries[8] = {{firstTitle, kPauseResume},
                              {nullptr, 0},
                              {"Vanu について", kAbout},
                              {"Vanu ヘルプ", kHelp},
                              {nullptr, 0},
                              {"環境設定...", kPreferences},
                              {nullptr, 0},
                              {"Vanu を終了", kQuit}};

    // Each call replaces m with a fresh menu; the earlier menu's items stay alive in items.
    m = std::make_shared<MyCocoaMenuMBS>();
    for (const Entry& entry : entries) {
        auto item = std::make_shared<MyCocoaMenuItemMBS>();
        if (entry.title) {
            item->CreateMenuItem(entry.title, "");
            item->SetEnabled(true);
            item->SetTag(entry.tag);
        } else {
            item->CreateSeparator();
        }
        items.push_back(item);
        m->addItem(item);
    }
    // Where e is null, the menu is built but attached to nothing.
    if (e)
        e->SetMenu(m);
}

} // namespace

void CreateMenubar() {
    e = std::make_shared<MyCocoaStatusItemMBS>();
    e->CreateMenuRight(-1);
    e->SetHighlightMode(true);
    if (forPrefs::gVanuMoving) {
        SetMenuIconON();
        AddMenuMove();
    } else {
        SetMenuIconOFF();
        AddMenuStop();
    }
}

void DeleteMenubar() {
    if (e)
        e->Close();
}

void SetMenuIconON() {
    const Picture* picture = MenuIconON();
    const Picture* mask = MenuIconONmask();
    setIcon(picture, mask);
}

void SetMenuIconOFF() {
    const Picture* picture = MenuIconOFF();
    const Picture* mask = MenuIconOFFmask();
    setIcon(picture, mask);
}

void AddMenuMove() {
    addMenu("一時停止");
}

void AddMenuStop() {
    addMenu("再開");
}

void TogglePauseResume() {
    if (forPrefs::gVanuMoving) {
        SetMenuIconOFF();
        AddMenuStop();
        forPrefs::gVanuMoving = false;
    } else {
        SetMenuIconON();
        AddMenuMove();
        forPrefs::gVanuMoving = true;
        Globals::SetFrontAllWindows();
    }
}

} // namespace MyMenubar

void MyCocoaMenuItemMBS::Event_Action() {
    // Separators are built without SetTag; any tag outside the enum falls to default and does
    // nothing.
    switch (Tag()) {
    case MyMenubar::kPauseResume:
        MyMenubar::TogglePauseResume();
        break;
    case MyMenubar::kAbout:
        // About and Preferences mark the program as front-most and raise it before showing their
        // window.
        forPrefs::gMyFrontMost = true;
        Globals::SetFrontMyself();
        AboutWindow::instance()->Show();
        break;
    case MyMenubar::kHelp:
        Globals::OpenHelp();
        break;
    case MyMenubar::kPreferences: {
        forPrefs::gMyFrontMost = true;
        Globals::SetFrontMyself();
        PrefsWindow* w = PrefsWindow::instance();
        w->EnySetting();
        w->Show();
        break;
    }
    case MyMenubar::kQuit:
        // Quit is skipped when no App instance exists.
        if (App* app = App::instance())
            app->Quit();
        break;
    default:
        break;
    }
}
