#include "cli/Cli.h"

#include <algorithm>
#include <memory>
#include <string>

#include "common/Error.h"
#include "common/ResourceStr.h"
#include "feed/FeedDocument.h"
#include "feed/FeedFile.h"
#include "feed/FeedValidator.h"

namespace quillcast {
namespace {

constexpr char kUsage[] =
    "Usage: quillcast-cli COMMAND ...\n"
    "Reads and writes RSS 2.0 feed files exactly as the Quillcast editor does.\n"
    "\n"
    "Commands:\n"
    "  check FILE...     read each file as the editor opens it and print its item count\n"
    "  rewrite IN OUT    read IN as Open does and write OUT as Save does\n"
    "  validate [--explain] FILE...\n"
    "                    check each file against the rules of RSS 2.0 and of podcast\n"
    "                    directories; exit status 1 when any error is found\n"
    "\n"
    "Options:\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n";

// An argument that starts with "--" is an option; a file so named is given as ./--name.
bool IsOption(const std::string& arg) { return arg.starts_with("--"); }

// A command line the tool cannot run: what is wrong, then how it is used.
int Refuse(std::ostream& err, const char* pattern, const std::string& arg) {
  err << Format(pattern, {arg}) << "\n" << kUsage;
  return 2;
}

int Check(const std::vector<std::string>& files, std::ostream& out, const CliOptions& options) {
  int status = 0;
  for (const auto& file : files) {
    auto document = std::make_unique<FeedDocument>();
    try {
      LoadFeedFile(*document, file);
      out << file << ": " << document->ItemCDS().RecordCount() << " items\n";
    } catch (const QuillError& error) {
      out << file << ": " << error.what() << "\n";
      status = 1;
    }
    // As with rewrite, the last file's feed is left to the end of the process.
    if (options.process_ends_after_run && &file == &files.back()) document.release();
  }
  return status;
}

int Rewrite(const std::string& in, const std::string& out_path, std::ostream& err,
            const CliOptions& options) {
  // A run that ends right after the save leaves the document to the end of the process:
  // taking apart a hundred thousand records one by one would only cost time.
  auto document = std::make_unique<FeedDocument>();
  // A reading error is told after the file's name, as check and validate tell it; a writing
  // error names the file in its own text.
  try {
    LoadFeedFile(*document, in);
  } catch (const QuillError& error) {
    err << in << ": " << error.what() << "\n";
    return 1;
  }
  try {
    SaveFeedFile(*document, out_path);
  } catch (const QuillError& error) {
    err << error.what() << "\n";
    return 1;
  }
  if (options.process_ends_after_run) document.release();
  return 0;
}

// One line per finding, as compilers print them; `explain` adds why each matters.
int Validate(const std::vector<std::string>& args, std::ostream& out, const CliOptions& options) {
  bool explain = false;
  std::vector<std::string> files;
  for (const auto& arg : args) {
    if (arg == "--explain") {
      explain = true;
    } else {
      files.push_back(arg);
    }
  }
  int status = 0;
  // A feed can have a finding for each of a hundred thousand items: the lines are put together
  // in one buffer and written a block at a time.
  std::string lines;
  const auto flush = [&] {
    out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    lines.clear();
  };
  for (const auto& file : files) {
    try {
      auto document = std::make_unique<FeedDocument>();
      auto findings =
          std::make_unique<std::vector<Finding>>(ValidateFeedText(ReadFeedFile(file), *document));
      for (const auto& finding : *findings) {
        lines.append(file).append(":").append(std::to_string(finding.line)).append(": ");
        lines.append(SeverityName(finding.severity)).append(": ").append(finding.message);
        lines.append(" [").append(finding.rule).append("]\n");
        if (explain) lines.append("    ").append(finding.explanation).append("\n");
        if (finding.severity == Severity::kError) status = 1;
        if (lines.size() >= 64 * 1024) flush();
      }
      // As with rewrite, the last file's feed and findings are left to the end of the process.
      if (options.process_ends_after_run && &file == &files.back()) {
        document.release();
        findings.release();
      }
    } catch (const QuillError& error) {
      lines.append(file).append(": error: ").append(error.what()).append("\n");
      status = 1;
    }
    flush();
  }
  return status;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliOptions& options) {
  if (args.empty()) {
    err << kUsage;
    return 2;
  }
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    out << kUsage;
    return 0;
  }
  if (command == "--version") {
    out << "quillcast-cli " << QUILLCAST_VERSION << "\n";
    return 0;
  }
  if (command != "check" && command != "rewrite" && command != "validate") {
    return Refuse(err, command.starts_with("-") ? res::kCliUnknownOption : res::kCliUnknownCommand,
                  command);
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Each command takes only its own options; any other is refused before a file is read.
  for (const auto& arg : rest) {
    if (arg == "--help") {
      out << kUsage;
      return 0;
    }
  }
  for (const auto& arg : rest) {
    if (IsOption(arg) && !(command == "validate" && arg == "--explain")) {
      return Refuse(err, res::kCliUnknownOption, arg);
    }
  }
  if (command == "check" && !rest.empty()) return Check(rest, out, options);
  if (command == "rewrite" && rest.size() == 2) return Rewrite(rest[0], rest[1], err, options);
  const auto is_file = [](const std::string& arg) { return arg != "--explain"; };
  if (command == "validate" && std::any_of(rest.begin(), rest.end(), is_file)) {
    return Validate(rest, out, options);
  }
  err << kUsage;
  return 2;
}

}  // namespace quillcast
