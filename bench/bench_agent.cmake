# The agent benchmark runs UsageAgent as a child process and reads its analytics store.
find_package(SQLite3 REQUIRED)
target_link_libraries(${BENCH_TARGET} PRIVATE usageagent_core SQLite::SQLite3)
add_dependencies(${BENCH_TARGET} UsageAgent)
target_compile_definitions(${BENCH_TARGET} PRIVATE USAGE_AGENT_PATH="$<TARGET_FILE:UsageAgent>")
