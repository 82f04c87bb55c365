# Embeds files into a target through an assembler .incbin, so large inputs cost the compiler
# nothing. Each file becomes a std::string_view reachable by its base name:
#   velmar::embarque::texte("pont.js")
function(velmar_embarquer cible espace)
    set(asm "${CMAKE_CURRENT_BINARY_DIR}/${cible}_embarque.S")
    set(cpp "${CMAKE_CURRENT_BINARY_DIR}/${cible}_embarque.cpp")
    set(contenu_asm "    .section .rodata\n")
    set(decls "")
    set(table "")
    set(index 0)
    foreach(fichier IN LISTS ARGN)
        get_filename_component(nom "${fichier}" NAME)
        string(APPEND contenu_asm
            "    .global velmar_${espace}_${index}_debut\n"
            "    .global velmar_${espace}_${index}_fin\n"
            "    .balign 16\n"
            "velmar_${espace}_${index}_debut:\n"
            "    .incbin \"${fichier}\"\n"
            "velmar_${espace}_${index}_fin:\n"
            "    .byte 0\n")
        string(APPEND decls "extern const char velmar_${espace}_${index}_debut[];\nextern const char velmar_${espace}_${index}_fin[];\n")
        string(APPEND table "    {\"${nom}\", {velmar_${espace}_${index}_debut, static_cast<std::size_t>(velmar_${espace}_${index}_fin - velmar_${espace}_${index}_debut)}},\n")
        math(EXPR index "${index} + 1")
    endforeach()
    string(APPEND contenu_asm "    .section .note.GNU-stack,\"\",@progbits\n")
    file(CONFIGURE OUTPUT "${asm}" CONTENT "${contenu_asm}")
    file(CONFIGURE OUTPUT "${cpp}" CONTENT
"#include <string_view>\n#include <utility>\n#include <cstddef>\n#include <stdexcept>\n#include <string>\nextern \"C\" {\n${decls}}\nnamespace velmar::${espace} {\nstd::string_view texte(std::string_view nom) {\n    static const std::pair<std::string_view, std::string_view> entrees[] = {\n${table}    };\n    for (const auto& [cle, valeur] : entrees)\n        if (cle == nom) return valeur;\n    throw std::logic_error(\"fichier embarque absent: \" + std::string(nom));\n}\n}  // namespace velmar::${espace}\n")
    set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${ARGN}")
    target_sources(${cible} PRIVATE "${asm}" "${cpp}")
endfunction()
