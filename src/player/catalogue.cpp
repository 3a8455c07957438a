// The catalogue client: asks the firm's web host whether it answers, fetches the catalogue and
// turns each `movie` element into a record, entered in the window's dictionary by its id.
//
// It runs on its caller's thread and holds it until done; other threads run while it waits for
// the server and after each element of the catalogue.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/httpsocket.h"
#include "platform/ui/application.h"
#include "player/app.h"
#include "player/catalogue_walk.h"
#include "player/main_window.h"
#include "settings/settings.h"

namespace {

constexpr int kProbeTimeoutSeconds = 10;
constexpr int kCatalogueTimeoutSeconds = 30;

// The application's local folder of catalogue films, or nil while no application object of
// this program is registered (as in a window made on its own).
std::shared_ptr<platform::FolderItem> RemoteLocalFolder() {
  auto* app = dynamic_cast<App*>(platform::CurrentApplication());
  return app != nullptr ? app->remotelocalfolder : nullptr;
}

}  // namespace

std::shared_ptr<std::vector<std::shared_ptr<VODMovie>>> Main::GetRemoteMovies() {
  auto movies = std::make_shared<std::vector<std::shared_ptr<VODMovie>>>();
  platform::HTTPSocket socket;
  const std::string host = settings::kFirmWebHost;

  // Any reply at all, an error page included, counts as an answer.
  if (socket.Get("http://" + host + "/maillist.php?", kProbeTimeoutSeconds).empty()) {
    ShowError("Server cannot be reached");
    return nullptr;
  }

  const std::string text = socket.Get("http://" + host + "/lumetravod.php", kCatalogueTimeoutSeconds);
  if (text.empty()) return movies;

  *movies = WalkCatalogue(text, RemoteLocalFolder(), dict);
  return movies;
}
