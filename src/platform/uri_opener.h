#pragma once

#include <string>

namespace tovrelin::platform {

// Hands links and files to the desktop's default handlers. GTK thread or any
// thread; never waits for the handler to finish. Each answers an empty text on
// success, else what failed.
std::string open_uri(std::string const& uri);
// Shows the file selected in the file manager (org.freedesktop.FileManager1),
// else opens its folder.
std::string reveal_in_folder(std::string const& path);

}
