#pragma once
// Key pairs and self-signed certificates made at test time, so TLS tests need
// no private key in the checkout.
#include <string>
#include <vector>

namespace tuvo::test {

struct TestIdentity {
    std::string certificatePem;
    std::string privateKeyPem;
};

// A P-256 key and a self-signed certificate for `commonName`, valid from an
// hour ago for a year, with the given DNS names and IP addresses as subject
// alternative names.
TestIdentity MakeSelfSignedIdentity(const std::string& commonName, const std::vector<std::string>& dnsNames,
                                    const std::vector<std::string>& ipAddresses);

} // namespace tuvo::test
