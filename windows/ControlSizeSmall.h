#pragma once
// Switches a control to the small control size.

class QWidget;

namespace Globals {

void SetControlSizeSmall(QWidget* control);

} // namespace Globals
