#pragma once
// The key of a private game as the player meant it: a key typed or pasted
// with blanks around it names the same room, so hosting and joining both
// drop leading and trailing white space. A key of blanks only is no key.
#include <string>
#include <string_view>

std::string TrimmedRoomKey(std::string_view typed);
