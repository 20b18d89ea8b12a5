/*
 * Builds the page from its parts and ties it to the controller. start_web() reads the
 * configuration, gets a token if the address needs one, then makes the feed, the server that reads
 * from it, and the link that owns both and registers the observer. A failure on the way becomes a
 * message and a null link, so the program goes on without a page.
 */
#include "web/web_link.h"

#include <cstdio>
#include <exception>

#include "model/controller.h"
#include "web/web_config.h"
#include "web/web_feed.h"
#include "web/web_server.h"
#include "web/web_token.h"

namespace column {

WebLink::WebLink(Controller& c, std::unique_ptr<WebFeed> feed, std::unique_ptr<WebServer> server)
    : c_(c), feed_(std::move(feed)), server_(std::move(server)) {
  // The observer holds a bare pointer to the feed, so it must be removed before the feed goes.
  observer_ = c_.observers.add([feed = feed_.get()](const EventView& v) { feed->observe(v); });
}

WebLink::~WebLink() {
  // First no more events, then the server, and the feed last.
  if (observer_) c_.observers.remove(*observer_);
  server_.reset();  // its streams wait on the feed
}

std::unique_ptr<WebLink> start_web(Controller& c, std::function<void()> stop,
                                   const std::function<void(const std::string&)>& tell,
                                   std::function<void(const std::string&)> note,
                                   const EstimateValues* estimates) {
  std::string said, logged;
  std::unique_ptr<WebLink> link;
  try {
    const std::optional<WebConfig> config = read_web_config(kWebConfigFile);
    if (!config) return nullptr;
    WebToken token;
    // On a loopback address the token stays empty and no file is made.
    if (config->needs_token()) token = load_or_make_token(config->token_file);
    auto feed = std::make_unique<WebFeed>(config->allow_stop, estimates);
    auto server =
        std::make_unique<WebServer>(*config, token.value, *feed, std::move(stop), std::move(note));
    // Asked after the server has started, so the address shows the port really bound.
    said = logged = "Веб-страница: " + server->url();
    // The token itself only on the operator's screen: a log may be read by others and kept.
    if (token.made) {
      said += "?token=" + token.value + "\r\nКлюч доступа показан один раз; он хранится в " +
              config->token_file;
      logged += " (ключ доступа сделан, он в " + config->token_file + ")";
    }
    link = std::make_unique<WebLink>(c, std::move(feed), std::move(server));
  } catch (const std::exception& e) {
    said = logged = std::string("Веб-страницы нет: ") + e.what();
  }
  std::fprintf(stderr, "%s\n", logged.c_str());
  if (tell) tell(said);
  return link;
}

}  // namespace column
