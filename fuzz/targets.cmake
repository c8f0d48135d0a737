# Every fuzz target: its name and the program sources it needs, given relative to src/, and the
# libraries beyond Qt Core. Read by fuzz/CMakeLists.txt, which makes the libFuzzer programs with
# clang, and by tests/fuzz_replay/, which makes the same entry points, linked from the same lists,
# into programs that replay the seed corpus in every test run: a list that no longer links fails
# there first. The includer says what tovanel_fuzz(NAME ... SOURCES ... LIBS ...) makes.

# The transport: server-sent events, whole bodies, error bodies.
# A failure names its server the way a person reads it, and words network faults from the catalogue.
tovanel_fuzz(NAME answer SOURCES compute/answer_reader.cpp compute/chat_failure.cpp compute/network_fault.cpp
  compute/provider.cpp compute/provider_api.cpp compute/thinking.cpp compute/address.cpp base/json.cpp
  base/uuid_text.cpp
  LIBS Qt6::Network)
tovanel_fuzz(NAME http_response SOURCES compute/http_wire.cpp)
tovanel_fuzz(NAME reader SOURCES translation/reader.cpp flags/flag_prompts.cpp flags/flag_value.cpp
  flags/flag_model.cpp flags/flag_read.cpp rules/step.cpp rules/decimal.cpp rules/keys.cpp platform/key_stroke.cpp base/json.cpp base/uuid_text.cpp
  text/white_space.cpp text/names.cpp text/graphemes.cpp text/references.cpp text/said.cpp)
tovanel_fuzz(NAME flags SOURCES flags/flag_prompts.cpp flags/flag_value.cpp base/json.cpp base/uuid_text.cpp
  text/white_space.cpp text/names.cpp text/graphemes.cpp text/references.cpp rules/step.cpp rules/decimal.cpp rules/keys.cpp platform/key_stroke.cpp
  flags/flag_model.cpp flags/flag_read.cpp text/said.cpp)
tovanel_fuzz(NAME regroup SOURCES translation/regroup_answer.cpp flags/flag_prompts.cpp flags/flag_value.cpp
  flags/flag_model.cpp flags/flag_read.cpp rules/step.cpp rules/decimal.cpp rules/keys.cpp platform/key_stroke.cpp base/json.cpp base/uuid_text.cpp
  text/white_space.cpp text/names.cpp text/graphemes.cpp text/references.cpp text/said.cpp)
tovanel_fuzz(NAME listing SOURCES compute/model_listing.cpp base/json.cpp base/uuid_text.cpp)
tovanel_fuzz(NAME sentences SOURCES rules/sentences.cpp rules/sentences_compile.cpp rules/compiled.cpp
  rules/compiled_texts.cpp rules/rule.cpp rules/step.cpp rules/every.cpp rules/keys.cpp platform/key_stroke.cpp rules/decimal.cpp
  flags/flag_model.cpp flags/flag_read.cpp flags/flag_json.cpp flags/flag_value.cpp flags/flag_prompts.cpp
  base/json.cpp base/uuid_text.cpp text/white_space.cpp text/names.cpp text/references.cpp text/graphemes.cpp text/said.cpp
  compute/thinking.cpp)
tovanel_fuzz(NAME grammar SOURCES rules/step.cpp rules/every.cpp rules/keys.cpp platform/key_stroke.cpp rules/decimal.cpp
  base/json.cpp base/uuid_text.cpp text/white_space.cpp text/said.cpp)
tovanel_fuzz(NAME explore SOURCES exploring/explore_prompts.cpp base/json.cpp base/uuid_text.cpp text/white_space.cpp)
tovanel_fuzz(NAME identifier SOURCES identification/identifier.cpp identification/found.cpp flags/flag_prompts.cpp
  flags/flag_value.cpp flags/flag_model.cpp flags/flag_read.cpp rules/step.cpp rules/decimal.cpp rules/keys.cpp platform/key_stroke.cpp
  base/json.cpp base/uuid_text.cpp text/white_space.cpp text/names.cpp text/graphemes.cpp text/references.cpp text/said.cpp)
# The command's header reaches a picture type through what it acts on.
tovanel_fuzz(NAME commands SOURCES acting/commands.cpp rules/step.cpp rules/every.cpp rules/keys.cpp platform/key_stroke.cpp
  rules/decimal.cpp base/json.cpp base/uuid_text.cpp text/white_space.cpp text/said.cpp
  LIBS Qt6::Gui)
tovanel_fuzz(NAME conversation SOURCES training/conversation_answer.cpp translation/lines.cpp
  translation/likeness.cpp base/json.cpp base/uuid_text.cpp base/id_hash.cpp text/white_space.cpp text/names.cpp
  text/graphemes.cpp)

# The stored documents read at start (the settings, the projects, exploring's records): read, written
# and read again. A provider's address is read as the network layer reads it; the project reader
# reads a large project's behaviors in parallel.
tovanel_fuzz(NAME documents SOURCES model/settings.cpp model/project.cpp model/behavior.cpp model/area.cpp
  compute/provider.cpp compute/provider_api.cpp compute/thinking.cpp compute/address.cpp
  exploring/explore_settings.cpp exploring/record_file.cpp translation/translation_record.cpp
  rules/compiled.cpp rules/compiled_texts.cpp rules/rule.cpp rules/step.cpp rules/every.cpp rules/keys.cpp
  rules/decimal.cpp flags/flag_model.cpp flags/flag_read.cpp flags/flag_json.cpp flags/flag_value.cpp
  flags/flag_prompts.cpp base/json.cpp base/uuid_text.cpp text/white_space.cpp text/names.cpp
  text/references.cpp text/graphemes.cpp text/said.cpp platform/key_stroke.cpp
  LIBS Qt6::Network Qt6::Concurrent)
# The reply translation's cleaning of what the model answered.
tovanel_fuzz(NAME reply SOURCES translation/reply_clean.cpp flags/flag_prompts.cpp flags/flag_value.cpp
  flags/flag_model.cpp flags/flag_read.cpp rules/step.cpp rules/decimal.cpp rules/keys.cpp platform/key_stroke.cpp
  base/json.cpp base/uuid_text.cpp text/white_space.cpp text/names.cpp text/graphemes.cpp text/references.cpp
  text/said.cpp)
# What other programs set on their windows: titles, classes, 32-bit values.
tovanel_fuzz(NAME x11_properties SOURCES platform/x11/x11_reply.cpp LIBS PkgConfig::XCB)
# The update feed and the release archive, both from the network.
tovanel_fuzz(NAME feed SOURCES update/release_feed.cpp base/app_info.cpp)
tovanel_fuzz(NAME archive SOURCES update/release_archive.cpp)
# The Secret Service's answers to the straight read of the store key: its public value, the sealed
# secret and the item's bytes in it.
tovanel_fuzz(NAME secret_exchange SOURCES store/secret_transport.cpp store/keychain_vault.cpp
  LIBS Qt6::DBus OpenSSL::Crypto Qt6Keychain::Qt6Keychain)
