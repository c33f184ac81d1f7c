// SPDX-License-Identifier: MIT
// The one form of every table of SaveLog's refusals, shared and per platform: a rule is its reason
// and the test that a subject meets it; a table is judged in order and the first rule met gives
// the reason.
#pragma once

#include <cstddef>

namespace tevrak::platform {

template <class Subject>
struct RefusalRule {
  const char* reason;
  bool (*refuses)(const Subject&);
};

// The reason of the first rule of `rules` that `subject` meets, or nullptr.
template <class Subject, std::size_t Count>
const char* FirstRefusal(const RefusalRule<Subject> (&rules)[Count], const Subject& subject) {
  for (const RefusalRule<Subject>& rule : rules) {
    if (rule.refuses(subject)) return rule.reason;
  }
  return nullptr;
}

}  // namespace tevrak::platform
