" orv programs and libraries end in .orv; a script without that ending is
" known by a "#!" line naming orv.
autocmd BufRead,BufNewFile *.orv setfiletype orv
autocmd BufRead,BufNewFile * if getline(1) =~# '^#!.*\<orv\>' | setfiletype orv | endif
