# shellcheck shell=bash
# Sourced by scripts/format and scripts/lint, from the top of the project:
# installs the house's pinned style tools (package-lock.json here) when missing.
style=scripts/style
style_tools_installed() {
  [ -d "$style/node_modules/@wasm-fmt/clang-format" ] && [ -d "$style/node_modules/eslint" ] && return
  npm ci --prefix "$style" --no-audit --no-fund --fetch-retries=5 --loglevel=http && return
  echo "$1: npm could not install the style tools ($style/package-lock.json)" >&2
  return 1
}
