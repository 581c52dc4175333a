# What the page (app/web) and the node programs of its determinism check (tests/web/determinism)
# build alike, so that the two run the same simulation: the language, the flags, Bullet, the
# game's sources and the settings of every target. `root` is the source tree's root.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# As on the desktop: no fused multiply-add that would change the physics between builds.
# Exceptions are caught (content errors, renderer set-up) as on the desktop.
add_compile_options(-ffp-contract=off -fexceptions)
add_link_options(-fexceptions)

# Bullet's three libraries that the engine links, each from its one-file build of the library.
add_library(tether_bullet STATIC
  ${TETHER_BULLET_SOURCE}/src/btLinearMathAll.cpp
  ${TETHER_BULLET_SOURCE}/src/btBulletCollisionAll.cpp
  ${TETHER_BULLET_SOURCE}/src/btBulletDynamicsAll.cpp)
target_include_directories(tether_bullet SYSTEM PUBLIC ${TETHER_BULLET_SOURCE}/src)
target_compile_options(tether_bullet PRIVATE -w)

# Our code: the engine and the game, less the desktop's platform files (SDL audio, the SDL window
# and the OSMesa context), and the particles.
file(GLOB_RECURSE web_game_sources CONFIGURE_DEPENDS ${root}/engine/*.cpp ${root}/game/*.cpp)
list(FILTER web_game_sources EXCLUDE REGEX "^${root}/engine/audio_sdl/")
list(REMOVE_ITEM web_game_sources ${root}/engine/render/window_context.cpp ${root}/engine/render/offscreen_context.cpp)
file(GLOB_RECURSE web_particle_sources CONFIGURE_DEPENDS ${root}/particles/*.cpp)

# Include folders, definitions, warnings and Bullet of every target. The coroutine types come from
# <experimental/coroutine> (compat/coroutine), which clang 14 accepts with a deprecation warning;
# clang 14 also takes a routine that starts a new copy of itself for endless recursion, which a
# coroutine's call is not.
function(web_target target)
  target_include_directories(${target} PRIVATE ${root})
  target_include_directories(${target} SYSTEM PRIVATE ${root}/app/web/compat ${TETHER_HEADERS} ${TETHER_HEADERS}/stb)
  target_compile_definitions(${target} PRIVATE TETHER_CONTENT_DIR="/content" TETHER_FONT_DIR="/content/fonts")
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-deprecated-experimental-coroutine
    -Wno-infinite-recursion)
  target_link_libraries(${target} PRIVATE tether_bullet)
endfunction()
