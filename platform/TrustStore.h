#pragma once
// The certificate authorities the system trusts, for verifying TLS peers.

struct ssl_ctx_st;

namespace platform {

// Makes the system's trusted authorities verify the peers of this OpenSSL
// context. False when the store could not be loaded.
bool useSystemTrustStore(ssl_ctx_st* context);

}  // namespace platform
