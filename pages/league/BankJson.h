#pragma once
// The bank's readers, shared by its two files: integers through double, and
// texts give every number as "%f".

#include "pages/PageJson.h"

#include <cstdint>
#include <string>

namespace bank {

inline const nlohmann::json& pageJsonArray(const nlohmann::json& v, const char* k) { return PageJson<kBankJson>::array(v, k); }
inline bool pageJsonBool(const nlohmann::json& v, const char* k) { return PageJson<kBankJson>::boolean(v, k); }
inline int32_t pageJsonInt(const nlohmann::json& v, const char* k) { return PageJson<kBankJson>::integer(v, k, 0); }
inline double pageJsonDouble(const nlohmann::json& v, const char* k) { return PageJson<kBankJson>::number(v, k, 0.0); }
inline std::string pageJsonString(const nlohmann::json& v, const char* k) { return PageJson<kBankJson>::text(v, k); }

}  // namespace bank
