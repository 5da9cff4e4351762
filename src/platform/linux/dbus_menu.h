#pragma once

#include "platform/tray_icon.h"

#include <functional>
#include <gio/gio.h>
#include <map>
#include <string>
#include <vector>

namespace tovrelin::platform::sni {

// The com.canonical.dbusmenu object that carries a tray icon's menu. Every
// method runs on the thread whose main context was the default when it was
// exported, which is also where clicks are reported.
class DbusMenu {
public:
    DbusMenu(GDBusConnection* connection, std::string object_path, std::function<void(std::string const& id)> on_click);
    ~DbusMenu();
    DbusMenu(DbusMenu const&) = delete;
    DbusMenu& operator=(DbusMenu const&) = delete;

    bool export_object(std::string& error);
    std::string const& object_path() const { return m_path; }
    // Replaces the whole menu and tells the host its layout changed.
    void set_entries(std::vector<TrayMenuEntry> const& entries);

    // For the object's vtable.
    void handle_call(char const* method, GVariant* parameters, GDBusMethodInvocation* invocation);
    GVariant* property(char const* name);

private:
    struct Node {
        int id = 0;
        TrayMenuEntry const* entry = nullptr; // null for the root
        std::vector<int> children;
    };

    int id_for(std::string const& key);
    GVariant* node_properties(Node const& node);
    GVariant* layout_of(int id, int depth);

    GDBusConnection* m_connection;
    std::string m_path;
    std::function<void(std::string const& id)> m_on_click;
    unsigned m_registration = 0;
    unsigned m_revision = 1;
    std::vector<TrayMenuEntry> m_entries;
    std::map<int, Node> m_nodes;
    // Ids stay with an entry across rebuilds, so that a click on a menu the
    // host built from an older layout still reaches the entry it showed.
    std::map<std::string, int> m_ids;
    int m_next_id = 1;
};

// A label as the menu shows it: an underscore would otherwise mark the next
// letter as a mnemonic.
std::string dbus_menu_label(std::string const& label);

}
