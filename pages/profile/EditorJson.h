#pragma once
// The arena editor's readers, shared by its files: numbers may come as numeric
// texts, every number reads as "%f" text. A number that is not finite ("nan",
// "inf", an overflowing literal) reads as 0: it would otherwise reach a model
// matrix and be saved back as null.

#include "pages/PageJson.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace editor {

inline const nlohmann::json& pageJsonArray(const nlohmann::json& v, const char* k) { return PageJson<kEditorJson>::array(v, k); }
inline bool pageJsonBool(const nlohmann::json& v, const char* k) { return PageJson<kEditorJson>::boolean(v, k); }
inline int32_t pageJsonIntFromString(const nlohmann::json& v, const char* k) { return PageJson<kEditorJson>::integer(v, k, 0); }
inline double pageJsonDouble(const nlohmann::json& v, const char* k) {
    const double d = PageJson<kEditorJson>::number(v, k, 0.0);
    return std::isfinite(d) ? d : 0.0;
}
inline std::string pageJsonString(const nlohmann::json& v, const char* k) { return PageJson<kEditorJson>::text(v, k); }

}  // namespace editor
