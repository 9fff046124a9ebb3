// The validator's rules: each rule's stable name, its severity and the one line that says why it
// matters and how to mend it.
#pragma once

#include <span>
#include <string_view>

#include "feed/FeedValidator.h"

namespace quillcast {

struct RuleInfo {
  std::string_view name;
  Severity severity;
  std::string_view explanation;
};

std::span<const RuleInfo> ValidationRules();
// The rule named `name`; raises for a name that is not a rule.
const RuleInfo& FindRule(std::string_view name);

}  // namespace quillcast
