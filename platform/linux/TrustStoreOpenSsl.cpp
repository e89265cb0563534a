#include "platform/TrustStore.h"

#include <openssl/ssl.h>

namespace platform {

// Debian keeps the authorities in /etc/ssl/certs, where OpenSSL's default paths point.
bool useSystemTrustStore(ssl_ctx_st* context) {
    return context != nullptr && SSL_CTX_set_default_verify_paths(context) == 1;
}

}  // namespace platform
