-- The tests' awesome: floating windows on two tags; a click focuses and
-- raises the window under the pointer.
local awful = require("awful")
local gears = require("gears")
require("awful.autofocus")

awful.layout.layouts = { awful.layout.suit.floating }
awful.screen.connect_for_each_screen(function(s)
    awful.tag({ "1", "2" }, s, awful.layout.suit.floating)
end)

local buttons = gears.table.join(awful.button({}, 1, function(c)
    c:emit_signal("request::activate", "mouse_click", { raise = true })
end))

awful.rules.rules = {
    { rule = {}, properties = { focus = awful.client.focus.filter, raise = true,
                                floating = true, buttons = buttons,
                                screen = awful.screen.preferred,
                                placement = awful.placement.no_offscreen } },
}
