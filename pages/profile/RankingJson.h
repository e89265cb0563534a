#pragma once
// The ranking's readers, shared by its two files: every number goes through
// double, and texts give numbers as whole numbers with the fraction cut off.

#include "pages/PageJson.h"

#include <cstdint>
#include <string>

namespace ranking {

inline const nlohmann::json& pageJsonArray(const nlohmann::json& v, const char* k) { return PageJson<kRankingJson>::array(v, k); }
inline bool pageJsonBool(const nlohmann::json& v, const char* k) { return PageJson<kRankingJson>::boolean(v, k); }
inline int32_t pageJsonInt(const nlohmann::json& v, const char* k) { return PageJson<kRankingJson>::integer(v, k, 0); }
inline std::string pageJsonString(const nlohmann::json& v, const char* k) { return PageJson<kRankingJson>::text(v, k); }

}  // namespace ranking
