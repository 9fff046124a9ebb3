// The user-visible texts that several parts of the program share, exactly as the user sees them.
#pragma once

namespace quillcast::res {

inline constexpr char kAppTitle[] = "Orvel Quillcast";
inline constexpr char kGeneratorName[] = "Orvel Quillcast 1.0";
inline constexpr char kNewRSSFile[] = "New RSS File";

// Feed model.
inline constexpr char kChannelFieldRequired[] = "Channel field \"%s\" is required!";
inline constexpr char kDefineChannelFirst[] = "Before adding items you must define channel!";
inline constexpr char kFieldMustHaveValue[] = "Field '%s' must have a value";
inline constexpr char kInvalidInteger[] = "'%s' is not a valid integer value for field '%s'";
inline constexpr char kInvalidBoolean[] = "'%s' is not a valid boolean value for field '%s'";
inline constexpr char kFieldNotFound[] = "Field '%s' not found";
inline constexpr char kNotEditing[] = "Dataset not in edit or insert mode";
inline constexpr char kInvalidDateTime[] = "'%s' is not a valid date and time";
inline constexpr char kDataSetClosed[] = "Cannot perform this operation on a closed dataset";
inline constexpr char kDataSetEmpty[] = "Cannot perform this operation on an empty dataset";

// Reading and writing feeds.
inline constexpr char kNotValidRSS[] = "This is not valid RSS 2.0 file.";
inline constexpr char kCannotOpenFile[] = "Cannot open file \"%s\". %s";
inline constexpr char kCannotCreateFile[] = "Cannot create file \"%s\". %s";

// Editing aids.
inline constexpr char kSelectSkipDays[] = "Select skip days";
inline constexpr char kSelectSkipHours[] = "Select skip hours";

// Internet transfer.
inline constexpr char kNewFTPSite[] = "New FTP Site";
inline constexpr char kNewHTTPSite[] = "New HTTP Site";
inline constexpr char kFTPSiteExists[] =
    "FTP site \"%1\" already exists.\n\rDo you want to overwrite it?";
inline constexpr char kHTTPSiteExists[] =
    "HTTP site \"%1\" already exists.\n\rDo you want to overwrite it?";
inline constexpr char kDeleteFTPSite[] = "Are you sure you want to delete FTP site \"%1\"?";
inline constexpr char kDeleteHTTPSite[] = "Are you sure you want to delete HTTP site \"%1\"?";
inline constexpr char kSelectFTPSite[] = "Please select FTP site from the list.";
inline constexpr char kSelectHTTPSite[] = "Please select HTTP site from the list.";
inline constexpr char kUploaded[] = "File has been uploaded successfully.";
inline constexpr char kDownloaded[] = "File has been downloaded successfully.";
inline constexpr char kNotUploaded[] =
    "File has not been uploaded.\n\rCheck your internet connection and site properties.";
inline constexpr char kNotDownloaded[] =
    "File has not been downloaded.\n\rCheck your internet connection and site properties.";
inline constexpr char kTransferredBytes[] = "Transferring... %1 bytes";
inline constexpr char kTrustHostKey[] =
    "The SFTP server %1 is not known yet.\n\rIts key fingerprint is %2.\n\r"
    "Do you want to trust it and add it to %3?";

// Settings files.
inline constexpr char kUnableToWrite[] = "Unable to write to %s";

// Podcast details and enclosures.
inline constexpr char kPodcastDetails[] = "Podcast Details";
inline constexpr char kPodcastDetailsHint[] = "Show/Hide Podcast Details";
inline constexpr char kEnclosureFromFile[] = "Enclosure From File...";
inline constexpr char kEnclosureFromFileHint[] =
    "Enclosure From File|Fill the current item's enclosure from an audio or video file";
inline constexpr char kEnclosureFromURL[] = "Enclosure From URL";
inline constexpr char kEnclosureFromURLHint[] =
    "Enclosure From URL|Ask the current item's enclosure URL for its size and type";
inline constexpr char kMediaFilesFilter[] =
    "Audio and video files (*.mp3 *.m4a *.m4b *.aac *.mp4 *.m4v *.mov *.ogg *.oga *.opus *.flac "
    "*.wav)";
inline constexpr char kNotMediaFile[] = "\"%s\" is not an audio or video file.";
inline constexpr char kNoEnclosureURL[] = "The item has no enclosure URL.";
inline constexpr char kEnclosureNotAnswered[] =
    "The enclosure URL did not tell its size.\n\rCheck your internet connection and the URL.";
inline constexpr char kInvalidDuration[] =
    "'%s' is not a valid duration; use hh:mm:ss, mm:ss or seconds";
inline constexpr char kNoFeedURL[] = "Enter the feed's own URL before generating its GUID.";
inline constexpr char kCategoryFirst[] = "Choose a category before its subcategory.";

// Files and names the program refuses to write or read.
inline constexpr char kNotRegularFile[] = "Not a regular file";
inline constexpr char kSiteNameNotStorable[] =
    "A site name may not contain \"]\" or a line break, nor begin or end with a blank.";
inline constexpr char kNameNotStorable[] = "The name \"%s\" cannot be stored in %s.";

// Validation.
inline constexpr char kValidationCaption[] = "Validation";
inline constexpr char kValidateCaption[] = "Validate";
inline constexpr char kValidateHint[] =
    "Validate|Check the active feed against the rules of RSS 2.0 and podcast directories";
inline constexpr char kValidationSeverity[] = "Severity";
inline constexpr char kValidationMessage[] = "Message";
inline constexpr char kValidationPlace[] = "Place";
inline constexpr char kValidationError[] = "Error";
inline constexpr char kValidationWarning[] = "Warning";
inline constexpr char kValidationInformation[] = "Information";
inline constexpr char kValidationSummary[] = "Errors: %d, warnings: %d, information: %d";
inline constexpr char kValidationNoDocument[] = "No feed is open.";

// Item commands that take a while.
inline constexpr char kCopyingItems[] = "Copying items...";
inline constexpr char kPastingItems[] = "Pasting items...";
inline constexpr char kDeletingItems[] = "Deleting items...";
inline constexpr char kCancelCaption[] = "Cancel";

// Command line tool.
inline constexpr char kCliUnknownCommand[] = "quillcast-cli: unknown command \"%s\"";
inline constexpr char kCliUnknownOption[] = "quillcast-cli: unknown option \"%s\"";

}  // namespace quillcast::res
