// A transfer run off the user-interface thread behind a modal progress dialog with Cancel, and
// the proxy the system names for a URL.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "transfer/InternetDMUnit.h"

namespace quillcast {

// Shows the progress dialog at once, modal over `parent`, while `job` runs on a thread of its
// own; the windows keep painting and Cancel ends the job as a failure.
TransferResult RunWithProgress(QWidget* parent,
                               const std::function<TransferResult(const TransferProgress&)>& job);

// The system's proxy for an http or https URL; `use_proxy` is false when there is none or the
// host is exempt.
TProxyDesc SystemProxyForUrl(const std::string& url, bool& use_proxy);

}  // namespace quillcast
