#pragma once

#include <string>
#include <string_view>

namespace tovrelin::insertion {

// Whether the text holds a C0 control character (Tab and the line breaks
// included) or DEL. Typed, each of them would be a key with an action of its
// own (Return submits, Tab moves the focus, BackSpace deletes), so such a
// text never takes the direct typing route.
bool has_control_characters(std::string_view text);

// The text as it may be typed key by key: a CR LF pair, a lone CR or LF and
// a Tab each become one space, so that words stay apart; every other C0
// control character and DEL is dropped.
std::string typeable_text(std::string_view text);

}
