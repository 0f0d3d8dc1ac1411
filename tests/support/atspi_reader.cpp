// What a screen reader gets from a program over the accessibility bus, printed as one JSON
// object: the program's tree as libatspi reads it, then the events it sends during a while.
//
//   atspi_reader --pid PID [--listen SECONDS] [--wait SECONDS]
//
// A process of its own, as a reader is: libatspi in the program under test would call its own
// bridge synchronously from the thread that has to answer. --wait is how long the program may
// take to appear on the bus. Exit status 2 when it never appears. What it prints is what the
// program shows, codes included: it is for the test that reads it, never for a log.
#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kDepthLimit = 60;
constexpr int kNodeLimit = 5000;
constexpr int kEventLimit = 500;

struct Options {
    guint pid{0};
    int listenSeconds{0};
    int waitSeconds{10};
};

std::string quoted(const char* text) {
    std::string out = "\"";
    for (const char* c = text ? text : ""; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    out += escaped;
                } else {
                    out += *c;
                }
        }
    }
    return out + "\"";
}

// Each libatspi call that answers a string hands over its copy.
std::string taken(gchar* text) {
    std::string out = quoted(text);
    g_free(text);
    return out;
}

std::string enumNick(GType type, int value) {
    auto* kind = static_cast<GEnumClass*>(g_type_class_ref(type));
    const GEnumValue* found = g_enum_get_value(kind, value);
    std::string nick = found ? found->value_nick : "unknown";
    g_type_class_unref(kind);
    return nick;
}

bool hasState(AtspiAccessible* node, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    const bool has = states && atspi_state_set_contains(states, state);
    if (states) {
        g_object_unref(states);
    }
    return has;
}

std::string statesOf(AtspiAccessible* node) {
    std::string out = "[";
    AtspiStateSet* set = atspi_accessible_get_state_set(node);
    if (!set) {
        return out + "]";
    }
    GArray* states = atspi_state_set_get_states(set);
    for (guint i = 0; states && i < states->len; ++i) {
        out += (i ? "," : "") +
               quoted(enumNick(ATSPI_TYPE_STATE_TYPE, g_array_index(states, AtspiStateType, i)).c_str());
    }
    if (states) {
        g_array_free(states, TRUE);
    }
    g_object_unref(set);
    return out + "]";
}

// One node and, while it is showing, what is under it: a hidden page is one entry, not a tree.
std::string node(AtspiAccessible* node, int depth, int& budget) {
    --budget;
    std::string out = "{\"role\":" + taken(atspi_accessible_get_role_name(node, nullptr));
    out += ",\"name\":" + taken(atspi_accessible_get_name(node, nullptr));
    out += ",\"description\":" + taken(atspi_accessible_get_description(node, nullptr));
    out += ",\"states\":" + statesOf(node);
    if (AtspiText* text = atspi_accessible_get_text_iface(node)) {
        out += ",\"text\":" + taken(atspi_text_get_text(text, 0, -1, nullptr));
        g_object_unref(text);
    }
    if (AtspiValue* value = atspi_accessible_get_value_iface(node)) {
        out += ",\"value\":" + std::to_string(atspi_value_get_current_value(value, nullptr));
        g_object_unref(value);
    }
    out += ",\"children\":[";
    if (depth < kDepthLimit && hasState(node, ATSPI_STATE_SHOWING)) {
        const gint count = atspi_accessible_get_child_count(node, nullptr);
        bool first = true;
        for (gint i = 0; i < count && budget > 0; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
            if (!child) {
                continue;
            }
            out += (first ? "" : ",") + ::node(child, depth + 1, budget);
            first = false;
            g_object_unref(child);
        }
    }
    return out + "]}";
}

AtspiAccessible* findApplication(guint pid, int waitSeconds) {
    const gint64 until = g_get_monotonic_time() + gint64{waitSeconds} * G_USEC_PER_SEC;
    do {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const gint count = desktop ? atspi_accessible_get_child_count(desktop, nullptr) : 0;
        for (gint i = 0; i < count; ++i) {
            AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (application && atspi_accessible_get_process_id(application, nullptr) == pid) {
                g_object_unref(desktop);
                return application;
            }
            if (application) {
                g_object_unref(application);
            }
        }
        if (desktop) {
            g_object_unref(desktop);
        }
        g_usleep(100 * 1000);
    } while (g_get_monotonic_time() < until);
    return nullptr;
}

struct Listening {
    guint pid{0};
    std::string events;
    int count{0};
    GMainLoop* loop{nullptr};
};

std::string anyData(const GValue* value) {
    if (G_VALUE_HOLDS_STRING(value)) {
        return quoted(g_value_get_string(value));
    }
    return "null";
}

void heard(AtspiEvent* event, void* data) {
    auto* listening = static_cast<Listening*>(data);
    if (!event->source || atspi_accessible_get_process_id(event->source, nullptr) != listening->pid ||
        listening->count >= kEventLimit) {
        return;
    }
    listening->events += std::string(listening->count ? "," : "") + "{\"type\":" + quoted(event->type) +
                         ",\"role\":" + taken(atspi_accessible_get_role_name(event->source, nullptr)) +
                         ",\"name\":" + taken(atspi_accessible_get_name(event->source, nullptr)) +
                         ",\"detail1\":" + std::to_string(event->detail1) +
                         ",\"detail2\":" + std::to_string(event->detail2) +
                         ",\"data\":" + anyData(&event->any_data) + "}";
    ++listening->count;
}

// Everything an object or a window says, as a reader that listens to it all would hear it.
std::string listen(guint pid, int seconds) {
    Listening listening{pid, {}, 0, g_main_loop_new(nullptr, FALSE)};
    AtspiEventListener* listener = atspi_event_listener_new(heard, &listening, nullptr);
    for (const char* kind : {"object:", "window:"}) {
        atspi_event_listener_register(listener, kind, nullptr);
    }
    g_timeout_add_seconds(
        static_cast<guint>(seconds),
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        listening.loop);
    g_main_loop_run(listening.loop);
    for (const char* kind : {"object:", "window:"}) {
        atspi_event_listener_deregister(listener, kind, nullptr);
    }
    g_object_unref(listener);
    g_main_loop_unref(listening.loop);
    return "[" + listening.events + "]";
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--pid") == 0 && value > 0) {
            options.pid = static_cast<guint>(value);
        } else if (std::strcmp(argv[i], "--listen") == 0 && value >= 0) {
            options.listenSeconds = value;
        } else if (std::strcmp(argv[i], "--wait") == 0 && value >= 0) {
            options.waitSeconds = value;
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && options.pid != 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s --pid PID [--listen SECONDS] [--wait SECONDS]\n", argv[0]);
        return 1;
    }
    if (atspi_init() < 0) {
        std::fprintf(stderr, "atspi_reader: no accessibility bus\n");
        return 2;
    }
    // A debug build answering a whole tree call by call is slow; a reader waits for it.
    atspi_set_timeout(10000, 20000);
    AtspiAccessible* application = findApplication(options.pid, options.waitSeconds);
    if (!application) {
        std::fprintf(stderr, "atspi_reader: process %u is not on the accessibility bus\n", options.pid);
        return 2;
    }
    int budget = kNodeLimit;
    std::string out = "{\"application\":" + node(application, 0, budget);
    g_object_unref(application);
    if (options.listenSeconds > 0) {
        out += ",\"events\":" + listen(options.pid, options.listenSeconds);
    }
    out += "}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}
