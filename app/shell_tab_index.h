#pragma once

namespace veltora {

// The shell's five tabs, in the order the tab bar shows them.
enum class ShellTabIndex { Home = 0, Token = 1, Community = 2, Museum = 3, More = 4 };

}  // namespace veltora
