// The web module (web.so): the page with libmicrohttpd, loaded when the working folder has
// web.conf.
#include <type_traits>

#include "web/web_link.h"

extern "C" column::ModulePart* column_start_web(
    column::Controller& c, std::function<void()> stop,
    const std::function<void(const std::string&)>& tell,
    std::function<void(const std::string&)> note, const column::EstimateValues* estimates) {
  return column::hand_over(column::start_web(c, std::move(stop), tell, std::move(note), estimates));
}
static_assert(std::is_same_v<decltype(&column_start_web), column::StartWeb>);
