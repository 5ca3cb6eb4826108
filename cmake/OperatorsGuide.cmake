# Makes the operator's guide from the README's operator's part (cmake -P, with README,
# OUT, VERSION and CMARK: the cmark-gfm program, or empty for Markdown): a page whose
# headings carry the README's anchors and whose pictures are in docs/ beside it.
file(READ ${README} text)
string(FIND "${text}" "\n# Operator's guide\n" begin)
string(FIND "${text}" "\n# Developer's guide\n" end)
if(begin LESS 0 OR end LESS begin)
  message(FATAL_ERROR "${README} has no '# Operator's guide' before '# Developer's guide'")
endif()
math(EXPR begin "${begin} + 1")
math(EXPR length "${end} - ${begin} + 1")
string(SUBSTRING "${text}" ${begin} ${length} guide)

if(NOT CMARK)
  file(WRITE ${OUT} "${guide}")
  return()
endif()

get_filename_component(outdir ${OUT} DIRECTORY)
file(WRITE ${outdir}/operators-guide.md "${guide}")
execute_process(COMMAND ${CMARK} --extension table --to html ${outdir}/operators-guide.md
  OUTPUT_VARIABLE body RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CMARK} failed on the operator's guide")
endif()

# Anchors as the README's links name them: lower case, punctuation dropped, spaces as
# hyphens.
string(REGEX MATCHALL "<h[1-6]>[^<]*</h[1-6]>" headings "${body}")
foreach(heading IN LISTS headings)
  string(REGEX REPLACE "^<h([1-6])>([^<]*)</h[1-6]>$" "\\1" level "${heading}")
  string(REGEX REPLACE "^<h[1-6]>([^<]*)</h[1-6]>$" "\\1" title "${heading}")
  string(TOLOWER "${title}" id)
  string(REGEX REPLACE "&[a-z]+;" "" id "${id}")
  string(REGEX REPLACE "[^a-z0-9 -]" "" id "${id}")
  string(REPLACE " " "-" id "${id}")
  string(REPLACE "${heading}" "<h${level} id=\"${id}\">${title}</h${level}>" body "${body}")
endforeach()
# A link into the developer's part, which the page does not hold, keeps its words only.
string(REGEX MATCHALL "<a href=\"#[^\"]*\">[^<]*</a>" links "${body}")
foreach(link IN LISTS links)
  string(REGEX REPLACE "^<a href=\"#([^\"]*)\">.*$" "\\1" id "${link}")
  string(REGEX REPLACE "^<a [^>]*>([^<]*)</a>$" "\\1" words "${link}")
  string(FIND "${body}" "id=\"${id}\"" found)
  if(found LESS 0)
    string(REPLACE "${link}" "${words}" body "${body}")
  endif()
endforeach()

file(WRITE ${OUT} "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>Capture ${VERSION}: operator's guide</title>
<style>
body { max-width: 52em; margin: 1em auto; padding: 0 1em; font-family: sans-serif; line-height: 1.4; }
table { border-collapse: collapse; }
th, td { border: 1px solid #aaa; padding: 0.2em 0.5em; vertical-align: top; }
img { max-width: 100%; }
code { background: #eee; }
</style>
</head>
<body>
${body}<p><small>Capture ${VERSION}</small></p>
</body>
</html>
")
