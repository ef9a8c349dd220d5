#pragma once
// The Preferences window: the registered process list picked from the
// visible running processes, the mode, and the pause/resume hotkey.
//
// At most one exists at a time. instance() makes it when none exists (its
// controls hold their design values, then Open fills them from the settings
// properties) and it ends when the user closes it.

#include "platform/TextConverter.h"
#include "windows/Controls.h"
#include "windows/PictureButtons.h"

#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenuBar;
class QRadioButton;

class PrefsWindow : public QWidget {
    Q_OBJECT
  public:
    // The single instance: made (and opened) when none exists.
    static PrefsWindow* instance();
    // Whether a window exists now (without making one).
    static PrefsWindow* existing();

    // The process-list script sent to the scripting service.
    static const std::string& ProcessListScript();
    // The items of the key pop-up, in order.
    static const std::vector<std::string>& KeyNames();

    // Set while the controls are filled from the settings properties; the
    // hotkey editor's handlers do nothing meanwhile.
    bool WOpening = false;
    // The window's menu bar.
    QMenuBar* MenuBar = nullptr;

    // Fills the controls from the settings properties.
    void EnySetting();
    void Show();

    // --- controls -------------------------------------------------------
    QGroupBox* GroupBox1() const { return groupBox1_; }
    QRadioButton* RadioButton1() const { return radioButton1_; }
    QRadioButton* RadioButton2() const { return radioButton2_; }
    QGroupBox* GroupBox2() const { return groupBox2_; }
    QCheckBox* CheckBox1() const { return checkBox1_; }
    QCheckBox* CheckBox2() const { return checkBox2_; }
    QCheckBox* CheckBox3() const { return checkBox3_; }
    QCheckBox* CheckBox4() const { return checkBox4_; }
    QComboBox* PopupMenu1() const { return popupMenu1_; }
    QLabel* StaticText1() const { return staticText1_; }
    PictureButtonDelete* Canvas2() const { return canvas2_; }
    Listbox* ListBox2() const { return listBox2_; }
    QCheckBox* CheckUseHotkey() const { return checkUseHotkey_; }
    QLabel* StaticText3() const { return staticText3_; }
    Listbox* ListBox1() const { return listBox1_; }
    QLabel* StaticText2() const { return staticText2_; }
    PictureButtonAdd* Canvas1() const { return canvas1_; }
    QFrame* Separator1() const { return separator1_; }
    // All eighteen in the order they are made.
    std::vector<QWidget*> Controls() const;

    // --- handlers ---------------------------------------------------------
    void RadioButton2_Action();
    void CheckBox1_Action();
    void CheckBox2_Action();
    void CheckBox3_Action();
    void CheckBox4_Action();
    void PopupMenu1_Change();
    void Canvas2_Action();
    void ListBox2_LostFocus();
    void ListBox2_GotFocus();
    void ListBox2_DoubleClick();
    void ListBox2_Change();
    bool ListBox2_CellBackgroundPaint(Graphics& g, int row, int column);
    void CheckUseHotkey_Action();
    void ListBox1_LostFocus();
    void ListBox1_GotFocus();
    void ListBox1_DoubleClick();
    void ListBox1_Change();
    bool ListBox1_CellBackgroundPaint(Graphics& g, int row, int column);
    void Canvas1_Action();
    bool Event_MouseDown(int x, int y);
    void Event_Activate();
    void Event_Open();
    void Event_Close();
    bool _Prefs_Action();

    // A menu item of this name was chosen: the handler's answer, or nullopt
    // when the window has no handler for that name.
    std::optional<bool> MenuItemChosen(const std::string& name);

    // --- methods ------------------------------------------------------------
    void SetExclusionProcessList();
    // Rebuilds the hotkey text from the editor's controls and registers it.
    void SetHotkey();
    // Shows the hotkey text on the modifier check boxes and the key pop-up.
    void SetCheckBoxHotkey();
    // Rebuilds the running-process list from a fresh query.
    void GetList();

    // The window's UTF-8 to UTF-16 converter, made on first need.
    const TextConverter* tc() const { return tc_.get(); }

  protected:
    PrefsWindow();
    ~PrefsWindow() override;

    bool event(QEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

    // Compiles and runs the script; its result as texts, or the single entry
    // "error" when it does not compile.
    std::vector<std::string> RunAppleScriptResultArray(const std::string& source);

  private:
    void Layout();
    void CreateControls();
    void AddMenuHandlers();
    void addSelectedProcess(const std::string& duplicateMessage);
    void deleteSelectedEntry(bool fromButton);
    void setRadioButton2(bool value);
    // The controls that Tab goes through, in order.
    std::vector<QWidget*> tabStops() const;

    QGroupBox* groupBox1_ = nullptr;
    QRadioButton* radioButton1_ = nullptr;
    QRadioButton* radioButton2_ = nullptr;
    QGroupBox* groupBox2_ = nullptr;
    QCheckBox* checkBox1_ = nullptr;
    QCheckBox* checkBox2_ = nullptr;
    QCheckBox* checkBox3_ = nullptr;
    QCheckBox* checkBox4_ = nullptr;
    QComboBox* popupMenu1_ = nullptr;
    QLabel* staticText1_ = nullptr;
    PictureButtonDelete* canvas2_ = nullptr;
    Listbox* listBox2_ = nullptr;
    QCheckBox* checkUseHotkey_ = nullptr;
    QLabel* staticText3_ = nullptr;
    Listbox* listBox1_ = nullptr;
    QLabel* staticText2_ = nullptr;
    PictureButtonAdd* canvas1_ = nullptr;
    QFrame* separator1_ = nullptr;

    std::unique_ptr<TextConverter> tc_;
    std::map<std::string, std::function<bool()>> menuHandlers_;
};
