" Vim syntax file for orv programs: keywords, GUI statements, built-in
" functions, strings with their escapes, comments, numbers and labels.
" Keywords are case-insensitive, as in the language.
if exists("b:current_syntax")
  finish
endif
let s:cpo_save = &cpo
set cpo&vim

syn case ignore
" Function names end in "$" (left$, message$): it is part of the word.
syn iskeyword @,48-57,_,$

syn keyword orvConditional if then else elsif elseif endif fi switch case default
syn keyword orvRepeat      for to step next while wend repeat until do loop break continue
syn keyword orvStatement   goto gosub return sub subroutine end export local static label
syn keyword orvStatement   on interrupt exit error execute compile runtime_created_sub let dim redim
syn keyword orvStatement   print using input read data restore open close seek tell reading writing as
syn keyword orvStatement   reverse color colour wait pause sleep bell beep bind poke import
syn keyword orvStatement   putscreen clear screen at
syn keyword orvOperator    and or not eor xor mod
syn keyword orvConstant    pi euler true false
syn keyword orvFunction    sin asin cos acos tan atan exp log sqrt sqr int frac abs sig ran min max
syn keyword orvFunction    left$ right$ mid$ lower$ upper$ ltrim$ rtrim$ trim$ instr rinstr len val
syn keyword orvFunction    eof str$ inkey$ chr$ asc hex$ bin$ dec system system$ date$ time$
syn keyword orvFunction    peek peek$ token token$ split split$ glob getscreen$ execute$
syn keyword orvFunction    arraydim arraydimension arraysize numparam numparams
syn keyword orvGui         window printer setup set new localize button alert menu checkbox radiobutton
syn keyword orvGui         textcontrol listbox dropbox add remove text rect draw flush filepanel layout
syn keyword orvGui         textedit show hide count view boxview tabview ellipse dot line curve circle
syn keyword orvGui         slider hashmarks option dropzone colorcontrol treebox sort tooltip columnbox
syn keyword orvGui         column clipboard copy submenu keyboard select calendar scrollbar collapse
syn keyword orvGui         expand soundplay splitview stackview texturl spincontrol popupmenu send
syn keyword orvGui         message thread image svg mouse ismousein get
syn keyword orvFunction    paste$ message$ translate$ get$ load$ save$

" Numbers: 12, 3.5, .5, 1e-3.
syn match orvNumber "\<\d\+\(\.\d*\)\=\([eE][+-]\=\d\+\)\=" contains=NONE
syn match orvNumber "\.\d\+\([eE][+-]\=\d\+\)\="

" A line number at the start of a line is a label, as is the name after
" "label"; goto and gosub name them.
syn match orvLineNumber "^\s*\d\+"
syn match orvLabel      "\(\<\(label\|goto\|gosub\)\s\+\)\@<=\(\h\w*\(\.\h\w*\)\=\|\d\+\)\>"

" Strings end at their line; a backslash escapes the next character.
syn match  orvEscape  contained "\\\(x\x\{0,2}\|[\"'?\\abfnrtv]\)"
syn region orvString  start=+"+ skip=+\\.+ end=+"+ end=+$+ contains=orvEscape oneline

" Comments: rem (a word of its own), // anywhere, # and ' in the first
" column; documentation lines (doc, docu, documentation).
syn keyword orvTodo    contained TODO FIXME XXX
syn match orvComment   "\<rem\(\s.*\)\=$" contains=orvTodo
syn match orvComment   "//.*$" contains=orvTodo
syn match orvComment   "^#.*$" contains=orvTodo
syn match orvComment   "^'.*$" contains=orvTodo
syn match orvDocu      "\<\(documentation\|docu\|doc\)\([[:alnum:]_$.]\)\@!.*$"

hi def link orvConditional Conditional
hi def link orvRepeat      Repeat
hi def link orvStatement   Statement
hi def link orvOperator    Operator
hi def link orvConstant    Constant
hi def link orvFunction    Function
hi def link orvGui         Type
hi def link orvNumber      Number
hi def link orvLineNumber  Label
hi def link orvLabel       Label
hi def link orvEscape      SpecialChar
hi def link orvString      String
hi def link orvTodo        Todo
hi def link orvComment     Comment
hi def link orvDocu        SpecialComment

let b:current_syntax = "orv"
let &cpo = s:cpo_save
unlet s:cpo_save
