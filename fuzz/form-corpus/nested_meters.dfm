object F: TForm
  object A: Tdbmeter
    object B: Tdbmeter
      object C: TSonolog
      end
    end
  end
end
