/*
 * Turns an X11 key press into a named key, a typed character or neither. SetUpKeyboard must have
 * run on the connection first, since the keymap is read through the keyboard extension.
 * ReadKeyStroke then finds the key's symbol, looks it up among the named keys, and only after that
 * tries it as a character.
 */
#include "platform/posix/keyboard.h"

#include <xkbcommon/xkbcommon-x11.h>

#include "base/errors.h"
#include "base/owned.h"
#include "base/table.h"

namespace tolven {
namespace {

struct NamedKey {
  xkb_keysym_t symbol;
  KeyStroke::Kind kind;
};

constexpr NamedKey kNamedKeys[] = {
    {XKB_KEY_BackSpace, KeyStroke::kBackspace},  {XKB_KEY_Return, KeyStroke::kEnter},
    {XKB_KEY_KP_Enter, KeyStroke::kEnter},       {XKB_KEY_Escape, KeyStroke::kEscape},
    {XKB_KEY_Linefeed, KeyStroke::kEnter},       {XKB_KEY_Tab, KeyStroke::kTab},
    {XKB_KEY_ISO_Left_Tab, KeyStroke::kBackTab},
};

// The layouts are fetched anew for each key, which is quick enough and cannot go out of date.
xkb_keysym_t SymbolOf(xcb_connection_t* connection, const xcb_key_press_event_t& event) {
  // The keymap comes from the server, so no include path for keyboard files is needed.
  const Owned<xkb_context, xkb_context_unref> context(
      xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES));
  Require(context != nullptr);
  const Owned<xkb_keymap, xkb_keymap_unref> keymap(xkb_x11_keymap_new_from_device(
      context.get(), connection, xkb_x11_get_core_keyboard_device_id(connection),
      XKB_KEYMAP_COMPILE_NO_FLAGS));
  Require(keymap != nullptr);
  const Owned<xkb_state, xkb_state_unref> state(xkb_state_new(keymap.get()));
  Require(state != nullptr);

  // The low eight bits are the modifiers and bits 13 and 14 the layout; the mouse buttons between
  // them are dropped. A state of 0x2001 means Shift on the second layout, which has index 1.
  const xkb_mod_mask_t modifiers = event.state & 0xFF;
  const xkb_layout_index_t layout = event.state >> 13 & 3;
  xkb_state_update_mask(state.get(), modifiers, 0, 0, 0, 0, layout);
  return xkb_state_key_get_one_sym(state.get(), event.detail);
}

}  // namespace

void SetUpKeyboard(xcb_connection_t* connection) {
  Require(xkb_x11_setup_xkb_extension(
              connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
              XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) != 0);
}

KeyStroke ReadKeyStroke(xcb_connection_t* connection, const xcb_key_press_event_t& event) {
  constexpr wchar_t kDelete = 0x7F;
  constexpr uint16_t kShortcut = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
  const xkb_keysym_t symbol = SymbolOf(connection, event);
  // This has to come first: Return or Tab would give a control character below the space and end
  // as kOther.
  if (const NamedKey* named = FindRow(kNamedKeys, &NamedKey::symbol, symbol)) return {named->kind};

  const auto character = static_cast<wchar_t>(xkb_keysym_to_utf32(symbol));
  // Delete is the one control character above the space that needs its own test. A symbol without
  // a character gives 0 and fails the first test.
  const bool typed = character >= L' ' && character != kDelete && (event.state & kShortcut) == 0;
  return typed ? KeyStroke{KeyStroke::kCharacter, character} : KeyStroke{KeyStroke::kOther};
}

}  // namespace tolven
