/*
 * Wraps one owned QAction whose triggered signal calls the virtual Action(), so subclasses react
 * when the item is chosen. The title, enabled state and separator flag live on the action; the key
 * equivalent and the tag are kept only here.
 */
#include "platform/NSMenuItemMBS.h"

#include <QAction>

NSMenuItemMBS::NSMenuItemMBS() : action_(std::make_unique<QAction>()) {
    // The action is the connection's context and is owned by this item, so the connection ends
    // with it and the lambda cannot outlive this.
    QObject::connect(action_.get(), &QAction::triggered, action_.get(), [this] { Action(); });
}

NSMenuItemMBS::~NSMenuItemMBS() = default;

void NSMenuItemMBS::CreateMenuItem(const std::string& title, const std::string& keyEquivalent) {
    // Clears any earlier separator flag, so a separator can become a titled item again.
    action_->setSeparator(false);
    action_->setText(QString::fromStdString(title));
    keyEquivalent_ = keyEquivalent;
}

void NSMenuItemMBS::CreateSeparator() {
    action_->setSeparator(true);
}

void NSMenuItemMBS::SetEnabled(bool enabled) {
    action_->setEnabled(enabled);
}

bool NSMenuItemMBS::Enabled() const {
    return action_->isEnabled();
}

std::string NSMenuItemMBS::Title() const {
    return action_->text().toStdString();
}

bool NSMenuItemMBS::IsSeparator() const {
    return action_->isSeparator();
}
