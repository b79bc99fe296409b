// The upload of a firmware package to the interface device's web server:
// a status request, then the package as a multipart form, both in the exact
// bytes the device expects. The device credential is configuration.
#pragma once

#include <cstddef>
#include <string>

namespace arvil {

// The library's Base64 encoder: a zero-terminated text, at most 57 bytes of
// it, into at most 76 characters and a terminator.
void Base64Encode(const char* text, char* out, std::size_t outSize);

// The two requests, for tests and for the upload itself.
std::string StatusRequest(const std::string& credentialBase64);
std::string UploadHeader(const std::string& address, const std::string& credentialBase64, std::size_t fileSize);
std::string UploadClosing();

// UploadFirmware after its common start: discovery, driver, then the upload.
int UploadFirmwareFile(const char* file);

}  // namespace arvil
