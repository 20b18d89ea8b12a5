// Alerts to the operator's phone, from notify.conf in the working folder. Without the file no
// alert is sent. One `key = value` a line; blank lines and lines starting with '#' are skipped;
// each target may be given more than once.
//   ntfy                 a topic's URL (http or https) on an ntfy server, public or your own
//   ntfy_token_file      the access token of the `ntfy` before it (a file only its owner may read)
//   telegram_token_file  a Telegram bot's token (a file only its owner may read)
//   telegram_chat        a chat the bot of the `telegram_token_file` before it writes to
//   telegram_api         where the bots' API answers; default https://api.telegram.org
//   webhook              a URL (http or https) that gets each alert as JSON in a POST
//   column               the column's name in the alerts; default "column"
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace column {

struct NotifyTarget {
  enum class Kind { ntfy, telegram, webhook };
  Kind kind = Kind::webhook;
  std::string url;    // ntfy's topic, the webhook, or the bots' API
  std::string token;  // ntfy's or the bot's; empty for none
  std::string chat;   // Telegram's chat id
};

struct NotifyConfig {
  std::vector<NotifyTarget> targets;
  std::string column = "column";
};

inline constexpr const char* kNotifyConfigFile = "notify.conf";

// Nothing when the file does not exist; a Failure naming the file, the line and what is wrong.
std::optional<NotifyConfig> read_notify_config(const std::string& path);

}  // namespace column
