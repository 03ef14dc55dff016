#include "shell/system/private_folder.hpp"

namespace veltrisca::shell {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> make_private_folder(const fs::path& base,
                                                        const fs::path& below) {
  const fs::path folder = base / below;
  fs::path made;
  std::error_code error;
  for (const auto& part : folder) {
    made /= part;
    if (fs::create_directory(made, error))
      fs::permissions(made, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error) return std::unexpected("cannot make " + made.string() + ": " + error.message());
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  if (error) return std::unexpected("cannot protect " + folder.string() + ": " + error.message());
  return folder;
}

}  // namespace veltrisca::shell
