// SPDX-License-Identifier: MIT
// tevrak.so beside stand-in client libraries: each variant is found first through
// LD_LIBRARY_PATH by a child process that dlopens the module, and what it prints (standard
// output and standard error) tells load, refusal or notice.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace {

struct ClientCase {
  const char* variant;
  const char* expected;  // pattern of the child's whole output
};

void PrintTo(const ClientCase& clientCase, std::ostream* out) { *out << clientCase.variant; }

std::string LoadWithClient(const std::string& variant) {
  const std::string command =
      "LD_LIBRARY_PATH=" TEVRAK_CLIENT_STUBS "/" + variant + " " TEVRAK_LOAD_PROBE " " TEVRAK_MODULE " 2>&1";
  std::string output;
  if (FILE* child = popen(command.c_str(), "r")) {
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, child)) output += chunk;
    pclose(child);
  }
  return output;
}

class ClientLibrary : public ::testing::TestWithParam<ClientCase> {};

TEST_P(ClientLibrary, TheLoaderBindsTheRequiredNamesAndTheInitialiserChecksTheGroup) {
  const std::string output = LoadWithClient(GetParam().variant);
  EXPECT_TRUE(std::regex_match(output, std::regex(GetParam().expected))) << output;
}

// A loaded object cannot refuse itself: a probe without its group loads, with the notice.
INSTANTIATE_TEST_SUITE_P(Variants, ClientLibrary,
                         ::testing::Values(ClientCase{"complete", "loaded\n"}, ClientCase{"version5", "loaded\n"},
                                           ClientCase{"without_isc_free", "refused: .*undefined symbol: isc_free.*\n"},
                                           ClientCase{"probe_without_service_attach",
                                                      "tevrak: Runtime error 217 at [0-9A-F]{8}\nloaded\n"}),
                         [](const auto& info) { return std::string(info.param.variant); });

}  // namespace
