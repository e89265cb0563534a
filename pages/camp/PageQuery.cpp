/*
 * Scans a query from piece to piece by position and copies just the value it returns.
 */
#include "pages/camp/PageQuery.h"

std::string queryParam(const std::string& query, const std::string& name) {
    std::string::size_type start = 0;
    while (start <= query.size()) {
        std::string::size_type end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string::size_type eq = query.find('=', start);
        if (eq != std::string::npos && eq < end && query.compare(start, eq - start, name) == 0)
            return query.substr(eq + 1, end - eq - 1);
        // After the last piece this passes size(), which ends the loop.
        start = end + 1;
    }
    return {};
}
