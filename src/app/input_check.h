// Typing into an option's edit, and the check before "OK".
//
// An edit tied to an option (ControlTemplate::option) takes only keys that
// can make a number of the option's type: the Qt layer gives it Qt's
// validators, the scripted layer asks typingAccepted, which follows them.
// A text can still be out of range while it is typed ("0" on the way to
// "0.5", or a timebase of 0); "OK" is therefore refused with the library's
// message while an enabled option edit holds a value its option does not
// allow, so such a value is never stored. The check is the one the command
// line and the settings file use.
#pragma once

#include <string>
#include <string_view>

#include "app/controls.h"

namespace resonote::app {

struct InputProblem {
    int id = 0;           // the edit; 0 when every value is allowed
    std::string message;  // e.g. "PPQ=0 is outside 1 to 32767"
};

// The first enabled option edit, in template order, whose text is not an
// allowed value of its option.
InputProblem firstInputProblem(const DialogTemplate& dialog, const DialogWindow& window);

// Whether an edit of `option` takes `text` as typed so far: digits, a sign
// where the range has negatives, for decimals a point and an exponent; for
// whole numbers no more digits than the range's widest end has.
bool typingAccepted(const SettingKey& option, std::string_view text);

}  // namespace resonote::app
