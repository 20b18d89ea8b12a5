/*
 * Reads the alert targets from the configuration, line by line and in order, since a token or chat
 * line refers to what stands before it. Any line it cannot accept ends the reading with an
 * exception, so a caller never gets half a configuration. Tokens come from separate files, and the
 * Telegram base address is filled in at the end.
 */
#include "notify/notify_config.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/failure.h"
#include "platform/key_value_lines.h"
#include "platform/private_file.h"
#include "platform/text_file.h"

namespace column {

namespace {

// Only the web's own schemes, with a host, and nothing that could end a header line.
bool is_web_url(const std::string& url) {
  const bool scheme = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  if (!scheme || url.find_first_of(" \t\r\n") != std::string::npos) return false;
  const std::size_t host = url.find("://") + 3;
  return host < url.size() && url[host] != '/';
}

}  // namespace

std::optional<NotifyConfig> read_notify_config(const std::string& path) {
  std::error_code ec;
  // The link itself is examined, not its target: a dangling link counts as present and goes on to
  // the read instead of passing for no configuration.
  if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found)
    return std::nullopt;
  const auto whole = read_small_file(path, 65536, "the alerts' configuration");
  if (!whole) throw Failure(path + ": " + std::strerror(ENOENT));

  NotifyConfig config;
  std::string api = "https://api.telegram.org";
  std::optional<std::string> bot;  // the token of the last telegram_token_file
  bool chat_of_bot = false;
  for (const KeyValueLine& line : assignment_lines(path, *whole)) {
    auto bad = [&](const std::string& what) { return line.refused(path, what); };
    const std::string& key = line.key;
    const std::string& value = line.value;
    if (key == "ntfy" || key == "webhook") {
      if (!is_web_url(value))
        throw bad(key + ": an http:// or https:// URL, not \"" + value + "\"");
      NotifyTarget t;
      t.kind = key == "ntfy" ? NotifyTarget::Kind::ntfy : NotifyTarget::Kind::webhook;
      t.url = value;
      config.targets.push_back(t);
    } else if (key == "ntfy_token_file") {
      // The token goes to the last target, so a webhook or chat in between makes the line an
      // error.
      if (config.targets.empty() || config.targets.back().kind != NotifyTarget::Kind::ntfy)
        throw bad("ntfy_token_file: no ntfy before it");
      config.targets.back().token =
          trimmed(read_private_line(beside_config(path, value), "the token file"));
    } else if (key == "telegram_token_file") {
      // A bot becomes a target only through a chat, so one replaced before it has any would be
      // lost silently.
      if (bot && !chat_of_bot)
        throw bad("telegram_token_file: the bot before has no telegram_chat");
      bot = trimmed(read_private_line(beside_config(path, value), "the token file"));
      // The token becomes part of a URL's path, which these characters would split or end.
      if (bot->empty() || bot->find_first_of("/?#") != std::string::npos)
        throw bad("telegram_token_file: no bot's token in it");
      chat_of_bot = false;
    } else if (key == "telegram_chat") {
      if (!bot) throw bad("telegram_chat: no telegram_token_file before it");
      if (value.empty()) throw bad("telegram_chat: no chat named");
      NotifyTarget t;
      t.kind = NotifyTarget::Kind::telegram;
      t.token = *bot;
      t.chat = value;
      config.targets.push_back(t);
      chat_of_bot = true;
    } else if (key == "telegram_api") {
      if (!is_web_url(value)) throw bad("telegram_api: an http:// or https:// URL");
      api = value;
    } else if (key == "column") {
      if (value.empty()) throw bad("column: no name");
      config.column = value;
    } else {
      throw bad("unknown key \"" + key + "\"");
    }
  }
  if (bot && !chat_of_bot)
    throw Failure(path + ": the last telegram_token_file has no telegram_chat");
  while (!api.empty() && api.back() == '/') api.pop_back();
  // Done after the loop because telegram_api may stand below the chats; the last one given applies
  // to every bot.
  for (NotifyTarget& t : config.targets)
    if (t.kind == NotifyTarget::Kind::telegram) t.url = api;
  return config;
}

}  // namespace column
