#pragma once

#include <string>
#include <vector>

namespace velmar::pont {

// Runs scripts in a web view. Callable from any thread: scripts reach one web view in the order
// they were handed over.
class Evaluateur {
  public:
    virtual ~Evaluateur() = default;
    virtual void evaluer(const std::string& webview, std::string script) = 0;
    // Labels of the web views that exist now.
    virtual std::vector<std::string> webviews() const = 0;
};

}  // namespace velmar::pont
