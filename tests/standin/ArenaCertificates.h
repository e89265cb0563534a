#pragma once
// A throw-away certificate authority and a server certificate signed by it,
// made in memory for the stand-in arena server's wss:// endpoint.

#include <string>
#include <vector>

namespace standin {

struct ArenaCertificates {
    std::string caPem;          // what a client must trust
    std::string serverCertPem;  // the server's certificate, then the CA's
    std::string serverKeyPem;
};

// names: the DNS names and IP addresses the server certificate is valid for.
// Empty PEM texts when OpenSSL fails.
ArenaCertificates makeArenaCertificates(const std::vector<std::string>& names);

}  // namespace standin
