// What a key means under the layout that is in force.
#pragma once

#include <xcb/xcb.h>

namespace tolven {

struct KeyStroke {
  enum Kind { kOther, kCharacter, kBackspace, kEnter, kEscape, kTab, kBackTab };

  Kind kind;
  wchar_t character = 0;
};

// Once for a connection. Fails the call on a display without the keyboard extension.
void SetUpKeyboard(xcb_connection_t* connection);

KeyStroke ReadKeyStroke(xcb_connection_t* connection, const xcb_key_press_event_t& event);

}  // namespace tolven
