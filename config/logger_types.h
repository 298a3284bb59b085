// The id of a logger family; what each family is lives in its folder under families/.
#pragma once

namespace datrel {

// The eleven property panes; each family has one, and its Write builds that family's frame.
enum class ConfigFamily { PV608, KD40, PV270, GAS, KD21, KD50, KD10, PV9000, KD22T2, KD22T8, PV260 };

}  // namespace datrel
