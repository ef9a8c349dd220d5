#pragma once
// One item of a status-bar menu: a titled item or a separator line, with an
// enabled state and a tag. Choosing it raises Action().

#include <memory>
#include <string>

class QAction;

class NSMenuItemMBS {
  public:
    NSMenuItemMBS();
    virtual ~NSMenuItemMBS();
    NSMenuItemMBS(const NSMenuItemMBS&) = delete;
    NSMenuItemMBS& operator=(const NSMenuItemMBS&) = delete;

    // The item becomes a titled item (the key equivalent is kept, the
    // program passes none) or a separator line.
    void CreateMenuItem(const std::string& title, const std::string& keyEquivalent);
    void CreateSeparator();

    void SetEnabled(bool enabled);
    bool Enabled() const;
    void SetTag(int tag) { tag_ = tag; }
    int Tag() const { return tag_; }
    std::string Title() const;
    std::string KeyEquivalent() const { return keyEquivalent_; }
    bool IsSeparator() const;

    // The Qt action standing for the item; triggering it chooses the item.
    // It lives as long as the item, whichever menu shows it.
    QAction* action() const { return action_.get(); }

  protected:
    // The item was chosen.
    virtual void Action() {}

  private:
    std::unique_ptr<QAction> action_;
    std::string keyEquivalent_;
    int tag_ = 0;
};
